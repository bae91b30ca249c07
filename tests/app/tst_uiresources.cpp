#include "GMUiResources.h"

#include "controllers/models/ToolModelFixture.h"
#include "tools/AbstractTool.h"
#include "tools/ToolContextAction.h"

#include <QColor>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <memory>

namespace {

// The documents of the interface as the program compiles them in, with their text.
QMap<QString, QString> interfaceDocuments()
{
    QMap<QString, QString> documents;
    QDirIterator it(QStringLiteral(":/qml"), {QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            documents.insert(file.fileName(), QString::fromUtf8(file.readAll()));
    }
    return documents;
}

// The icon names of every tool of a canvas and of every context action, which the tool and action
// models hand on unchanged: the tool column shows "Tool/<tool icon>", the action column
// "Tool/ContextActions/<action icon>". The shape tool's icon follows its mode, so it is read in
// every mode.
struct ToolIconNames
{
    QStringList tools;
    QStringList actions;
};

ToolIconNames toolIconNames()
{
    ProgramToolManager canvas;
    ToolIconNames names;
    for (int row = 0; row < LibVellum::ToolManager::RowCount; ++row) {
        const std::shared_ptr<LibVellum::AbstractTool> tool = canvas.manager->toolAt(row);
        names.tools.append(tool->iconName());
        const LibVellum::AbstractTool::ContextActionList &actions = tool->contextActions();
        for (size_t index = 0; index < actions.size(); ++index) {
            names.actions.append(actions.at(index)->iconName());
            tool->contextActionTriggered(int(index));
            names.tools.append(tool->iconName());
        }
    }
    names.tools.removeDuplicates();
    names.actions.removeDuplicates();
    return names;
}

// ":/name" for "qrc:/name" and "qrc:///name".
QString resourcePath(const QString &url)
{
    QString path = url.mid(4);
    while (path.startsWith(QLatin1String("//")))
        path.remove(0, 1);
    return QLatin1Char(':') + path;
}

} // namespace

// What the compiled-in resources give every document of the interface without anything set
// from outside: the colours of the controls' style, and a glyph in the icon font for every icon.
class TestUiResources : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controlsTakeTheProgramsColours_data();
    void controlsTakeTheProgramsColours();
    void everyIconHasAGlyph_data();
    void everyIconHasAGlyph();
    void everyImageTheDocumentsNameExists_data();
    void everyImageTheDocumentsNameExists();
};

void TestUiResources::initTestCase()
{
    // The environment would override the style's file; the program sets none of these.
    for (const char *name : {"QT_QUICK_CONTROLS_CONF", "QT_QUICK_CONTROLS_MATERIAL_THEME", "QT_QUICK_CONTROLS_MATERIAL_ACCENT",
                             "QT_QUICK_CONTROLS_MATERIAL_PRIMARY", "QT_QUICK_CONTROLS_MATERIAL_FOREGROUND",
                             "QT_QUICK_CONTROLS_MATERIAL_BACKGROUND"}) {
        qunsetenv(name);
    }
    QQuickStyle::setStyle(QStringLiteral("Material"));
    gmInitUiResources();
}

void TestUiResources::controlsTakeTheProgramsColours_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");

    // Light text on a dark ground: the dialogs and the banner draw white text on the theme's
    // background.
    QTest::newRow("theme") << QStringLiteral("Material.theme === Material.Dark") << QVariant(true);
    QTest::newRow("accent") << QStringLiteral("Material.accent") << QVariant(QColor(0x7b, 0xd1, 0xe5));
    QTest::newRow("primary") << QStringLiteral("Material.primary") << QVariant(QColor(0x39, 0x39, 0x39));
    QTest::newRow("foreground") << QStringLiteral("Material.foreground") << QVariant(QColor(Qt::white));
    QTest::newRow("background") << QStringLiteral("Material.background") << QVariant(QColor(0x39, 0x39, 0x39));
}

void TestUiResources::controlsTakeTheProgramsColours()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQuick\nimport QtQuick.Controls.Material\n"
                                     "Control { property var value: %1 }\n")
                          .arg(expression)
                          .toUtf8(),
                      QUrl());
    const std::unique_ptr<QObject> control(component.create());
    QVERIFY2(control, qPrintable(component.errorString()));
    QVariant value = control->property("value");
    if (expected.metaType() == QMetaType::fromType<QColor>())
        value = value.value<QColor>();
    QCOMPARE(value, expected);
}

void TestUiResources::everyIconHasAGlyph_data()
{
    QTest::addColumn<QString>("icon");

    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml\nimport \"qrc:/qml/GlimoraDesktop/FontAwesome\"\n"
                      "QtObject { property QtObject icons: FontAwesome }\n",
                      QUrl());
    const std::unique_ptr<QObject> holder(component.create());
    QVERIFY2(holder, qPrintable(component.errorString()));
    const auto *icons = holder->property("icons").value<QObject *>();
    QVERIFY(icons);
    const QMetaObject *meta = icons->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.metaType() != QMetaType::fromType<QString>() || qstrcmp(property.name(), "fontFamily") == 0)
            continue;
        QTest::newRow(property.name()) << property.read(icons).toString();
    }
}

void TestUiResources::everyIconHasAGlyph()
{
    QFETCH(QString, icon);

    const QRawFont font(QStringLiteral(":/fonts/fa-solid-900.ttf"), 16);
    QVERIFY(font.isValid());
    QCOMPARE(icon.size(), 1);
    QVERIFY2(font.supportsCharacter(icon.at(0)), qPrintable(QString::number(icon.at(0).unicode(), 16)));
}

// A picture missing from the resources shows as an empty square, with only a line in the log to
// tell. Literal names are checked as written; a name a document builds from model data
// ("qrc:/resources/Tool/%1.png") is checked with every name the models give, and a scheme this
// test does not know stays unfilled, so that it fails until it is added here.
void TestUiResources::everyImageTheDocumentsNameExists_data()
{
    QTest::addColumn<QString>("path");

    const ToolIconNames icons = toolIconNames();
    const QHash<QString, QStringList> filledFromModels{
        {QStringLiteral("qrc:/resources/Tool/%1.png"), icons.tools},
        {QStringLiteral("qrc:/resources/Tool/ContextActions/%1.png"), icons.actions},
    };

    static const QRegularExpression named(QStringLiteral("[\"'](qrc:[^\"'\\s]+\\.(?:png|jpe?g|svg|gif))[\"']"));
    static const QRegularExpression moduleImport(QStringLiteral("^import\\s+(Qt[\\w.]*)"),
                                                 QRegularExpression::MultilineOption);
    QSet<QString> modules;
    int rows = 0;
    const QMap<QString, QString> documents = interfaceDocuments();
    for (auto document = documents.cbegin(); document != documents.cend(); ++document) {
        for (const QRegularExpressionMatch &match : named.globalMatch(document.value())) {
            const QString url = match.captured(1);
            const QStringList filled = filledFromModels.value(url, {QString()});
            for (const QString &name : filled) {
                const QString path = resourcePath(name.isNull() ? url : url.arg(name));
                QTest::addRow("%s: %s", qPrintable(document.key().mid(6)), qPrintable(path)) << path;
                ++rows;
            }
        }
        for (const QRegularExpressionMatch &match : moduleImport.globalMatch(document.value()))
            modules.insert(match.captured(1));
    }
    QVERIFY(rows > 0);
    QVERIFY(!icons.tools.isEmpty() && !icons.actions.isEmpty());

    // Qt's modules keep their own pictures in their libraries, which are loaded with the module.
    QString imports;
    for (const QString &module : std::as_const(modules))
        imports += QStringLiteral("import %1\n").arg(module);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData((imports + QStringLiteral("QtObject {}\n")).toUtf8(), QUrl());
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
}

void TestUiResources::everyImageTheDocumentsNameExists()
{
    QFETCH(QString, path);

    QVERIFY(QFile::exists(path));
    QImageReader reader(path);
    QVERIFY2(reader.canRead(), qPrintable(reader.errorString()));
}

QTEST_MAIN(TestUiResources)

#include "tst_uiresources.moc"
