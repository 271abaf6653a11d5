// platform-clipboard-owner FORMAT=TEXT...: puts one clipboard entry holding every given format
// on the X clipboard, as a password manager does (the text and its secrecy marker together),
// prints "ready" and keeps serving until it is ended.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    auto* mime = new QMimeData;
    for (const QString& arg : QGuiApplication::arguments().mid(1)) {
        const qsizetype eq = arg.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            std::fprintf(stderr, "FORMAT=TEXT expected: %s\n", qPrintable(arg));
            return 2;
        }
        const QString format = arg.left(eq);
        const QString value = arg.mid(eq + 1);
        if (format == QLatin1String("text/plain"))
            mime->setText(value);
        else
            mime->setData(format, value.toUtf8());
    }
    QGuiApplication::clipboard()->setMimeData(mime);
    std::printf("ready\n");
    std::fflush(stdout);
    return QGuiApplication::exec();
}
