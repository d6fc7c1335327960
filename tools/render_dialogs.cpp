// Writes a PNG of each control of the dialog kit and of the settings tree, rendered offscreen.
#include <QApplication>
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return 0;
}
