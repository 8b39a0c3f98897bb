// Program entry. The launcher (single instance, tray, start-up state) is built in src/app.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Quillmoor"));
    label.show();
    return app.exec();
}
