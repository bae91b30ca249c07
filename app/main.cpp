#include "GMLogging.h"
#include "WindowsSystem.h"

#include <QGuiApplication>
#include <QQuickWindow>

int main(int argc, char *argv[])
{
    // The single-instance key is per user: it is built from "USERNAME".
    WindowsLayer::fillUserNameFromLogin();

    QCoreApplication::setOrganizationName(QStringLiteral("Quorvane Ltd"));
    QCoreApplication::setApplicationName(QStringLiteral("Glimora"));
    QCoreApplication::setApplicationVersion(QStringLiteral(GLIMORA_VERSION));

    QGuiApplication app(argc, argv);

    QQuickWindow window;
    window.setTitle(QStringLiteral("Glimora"));
    window.setColor(Qt::white);
    window.resize(1280, 800);
    window.show();

    qCInfo(lcGmr) << "Glimora" << QCoreApplication::applicationVersion() << "started";
    return app.exec();
}
