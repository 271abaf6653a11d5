// The yardstick for start-up and memory: the smallest Qt Widgets program of Kelvora's shape,
// a login dialog first, then a main window with a splitter, a header, a notebook and a footer.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QMainWindow main;
    main.setWindowTitle("Minimal Main");

    QDialog login;
    login.setWindowTitle("Minimal Login");
    login.resize(400, 650);
    auto* v = new QVBoxLayout(&login);
    v->addWidget(new QLabel("LOGOWANIE"));
    v->addWidget(new QLineEdit);
    auto* enter = new QPushButton("WEJDŹ");
    v->addWidget(enter);
    v->addStretch();
    QObject::connect(enter, &QPushButton::clicked, &login, &QDialog::accept);
    if (login.exec() != QDialog::Accepted) return 0;

    auto* split = new QSplitter;
    split->addWidget(new QLabel("lewy panel"));
    auto* right = new QWidget;
    auto* rv = new QVBoxLayout(right);
    rv->addWidget(new QLineEdit);
    rv->addWidget(new QTabWidget, 1);
    split->addWidget(right);
    main.setCentralWidget(split);
    main.statusBar()->showMessage("Gotowy");
    main.resize(1400, 900);
    main.show();
    QObject::connect(&app, &QApplication::lastWindowClosed, &app, &QApplication::quit);
    return QApplication::exec();
}
