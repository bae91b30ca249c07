# Every outside library the system uses, found once so that later parts only add sources.

find_package(Qt6 6.4 REQUIRED COMPONENTS
    Core Gui Qml Quick QuickControls2 Network Svg Concurrent Core5Compat OpenGL Sql LinguistTools)

find_package(cereal REQUIRED)
find_package(QuaZip-Qt6 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBEXIF REQUIRED IMPORTED_TARGET libexif)

set(GLIMORA_QT_PCH_HEADERS
    <QtCore/QDebug>
    <QtCore/QList>
    <QtCore/QLoggingCategory>
    <QtCore/QObject>
    <QtCore/QString>
    <QtCore/QVariant>
)
