// capture-clipboard-source MODE ARGS...: a program that fills the clipboard the way other
// programs do, for end-to-end capture tests. Runs until ended, serving what it put there.
//   files PATH...   a focused window; Ctrl+C puts the paths as a file list (text/uri-list), with
//                   the paths as plain text beside it, as a file manager does
//   secret TEXT     a focused window; Ctrl+C puts TEXT marked secret, as a password manager does
//   image PNG       puts the picture on the clipboard at once, as a snipping tool does
// Prints "ready" when it waits for Ctrl+C (or holds the image), "copied" after a copy.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QMimeData>
#include <QShortcut>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {
void say(const char* word) {
    std::printf("%s\n", word);
    std::fflush(stdout);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: capture-clipboard-source files|secret|image ARGS...\n");
        return 2;
    }
    const QString mode = args.at(1);
    const QStringList rest = args.mid(2);
    if (mode == QLatin1String("image")) {
        const QImage image(rest.at(0));
        if (image.isNull()) return 3;
        QApplication::clipboard()->setImage(image);
        say("ready");
        return QApplication::exec();
    }
    QLabel window(QStringLiteral("Źródło schowka"));
    window.setWindowTitle(QStringLiteral("Zrodlo schowka"));
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(300, 100);
    window.move(600, 300);
    auto* copy = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_C), &window);
    QObject::connect(copy, &QShortcut::activated, [mode, rest] {
        auto* mime = new QMimeData;
        if (mode == QLatin1String("files")) {
            QList<QUrl> urls;
            for (const QString& path : rest) urls << QUrl::fromLocalFile(path);
            mime->setUrls(urls);
            mime->setData(QStringLiteral("text/plain"), rest.join(QLatin1Char('\n')).toUtf8());
        } else {
            mime->setText(rest.join(QLatin1Char(' ')));
            mime->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
        }
        QApplication::clipboard()->setMimeData(mime);
        say("copied");
    });
    window.show();
    window.activateWindow();
    window.setFocus();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, [&window, poll] {
        if (!window.isActiveWindow()) {
            window.activateWindow();
            return;
        }
        poll->stop();
        say("ready");
    });
    poll->start(20);
    return QApplication::exec();
}
