// capture-text-field TEXT: a window with one text field holding TEXT, all of it selected and the
// field focused, as in a program the user copies from. Ctrl+C copies the selection the ordinary
// way and prints "copied". Prints "ready" once the window is shown and has the keyboard focus,
// then runs until ended.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {
// Tells the test that a copy reached it, so a copy that went elsewhere cannot pass for one.
class Field : public QLineEdit {
  protected:
    void keyPressEvent(QKeyEvent* event) override {
        QLineEdit::keyPressEvent(event);
        if (event->matches(QKeySequence::Copy)) {
            std::printf("copied\n");
            std::fflush(stdout);
        }
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: capture-text-field TEXT\n");
        return 2;
    }
    Field field;
    field.setWindowTitle(QStringLiteral("Pole tekstowe"));
    field.setText(args.at(1));
    field.resize(400, 40);
    field.move(600, 300);
    field.show();
    field.activateWindow();
    field.setFocus();
    field.selectAll();
    // Reported once the field really holds the focus (the window system granted it).
    auto* poll = new QTimer(&field);
    QObject::connect(poll, &QTimer::timeout, [&field, poll] {
        if (!field.hasFocus() || !field.isActiveWindow()) {
            field.activateWindow();
            return;
        }
        poll->stop();
        std::printf("ready\n");
        std::fflush(stdout);
    });
    poll->start(20);
    return QApplication::exec();
}
