// The yardstick for start-up: a bare Qt 6 window of Quintaro's size, built
// with the same flags, shown by the same kind of message loop.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Quintaro");
    window.setFixedSize(565, 333);
    window.show();
    return app.exec();
}
