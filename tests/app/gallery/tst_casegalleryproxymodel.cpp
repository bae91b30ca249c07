/*
 * Checks how the proxy filters the gallery by name, orders it and maps its rows back to the model.
 * Each test fills a real gallery model, puts a proxy on top and compares the full names it shows,
 * row by row. The sample people are picked so that a wrong kind of match or comparison gives a
 * different list. Filter and sorting are tested apart first, then together, and at last with rows
 * added while both are in force.
 */
#include "gallery/CaseGalleryModel.h"
#include "gallery/CaseGalleryProxyModel.h"
#include "storage/GMCaseMetadata.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Case
{
    QString firstName;
    QString lastName;
    // Milliseconds since the epoch; 0 for a case never opened.
    qint64 lastOpened;
};

// A gallery of the cases in that order, the entries owned by the fixture.
class Gallery
{
public:
    explicit Gallery(const QList<Case> &cases)
    {
        for (const Case &c : cases)
            add(c);
    }

    // Also called after a proxy is attached, to see how it takes in new rows.
    void add(const Case &c)
    {
        QVariantMap entry{
            {QStringLiteral("id"), QUuid::createUuid().toString()},
            {QStringLiteral("firstName"), c.firstName},
            {QStringLiteral("lastName"), c.lastName},
        };
        // A case never opened has no lastOpened key at all, instead of a stored 0 that would read
        // as 1970.
        if (c.lastOpened != 0)
            entry.insert(QStringLiteral("lastOpened"), c.lastOpened);
        model.addImportedCase(new GMCaseMetadata(entry, &owner));
    }

    // Must stay declared before the model: members are destroyed in reverse order, so the entries
    // outlive the model that points to them.
    QObject owner;
    CaseGalleryModel model;
};

// Takes the base class, so it reads the names of whatever model it is given in that model's own
// row order.
QStringList fullNames(const QAbstractItemModel &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.index(row, 0).data(CaseGalleryModel::FullNameRole).toString());
    return names;
}

// JOANNE tests matching without regard to case, Drx catches a dot that is read as a wildcard, and
// Bob, never opened, must sort last by time.
const QList<Case> people{
    {QStringLiteral("Ann"), QStringLiteral("Lee"), 3000},
    {QStringLiteral("Bob"), QStringLiteral("Stone"), 0},
    {QStringLiteral("JOANNE"), QStringLiteral("Smith"), 5000},
    {QStringLiteral("Leeann"), QStringLiteral("Ko"), 1000},
    {QStringLiteral("Dr."), QStringLiteral("Ray"), 2000},
    {QStringLiteral("Drx"), QStringLiteral("Ray"), 4000},
};

} // namespace

class TestCaseGalleryProxyModel : public QObject
{
    Q_OBJECT

private slots:
    void nameFilter_data();
    void nameFilter();
    void sorting_data();
    void sorting();
    void sourceRowFollowsFilterAndSorting();
    void newRowsTakeTheirSortedPlace();
};

// The typed text is stored trimmed and in lower case: \"  aNN \\t\" becomes \"ann\".
void TestCaseGalleryProxyModel::nameFilter_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("anywhere in the name, any case")
        << QStringLiteral("  aNN \t") << QStringLiteral("ann")
        << QStringList{"Ann Lee", "JOANNE Smith", "Leeann Ko"};
    // Read as a regular expression, r. would match Drx Ray as well.
    QTest::newRow("dot is literal") << QStringLiteral("r.") << QStringLiteral("r.")
                                    << QStringList{"Dr. Ray"};
    // As an expression n+ would match Ann; as plain text it is in no name.
    QTest::newRow("quantifier is literal") << QStringLiteral("n+") << QStringLiteral("n+")
                                           << QStringList{};
    QTest::newRow("bracket is literal") << QStringLiteral("[a-z]") << QStringLiteral("[a-z]")
                                        << QStringList{};
    // The filter runs over the full name, so the n of Ann, the space and the L of Lee match
    // together.
    QTest::newRow("across first and last name") << QStringLiteral("n l") << QStringLiteral("n l")
                                                << QStringList{"Ann Lee"};
    QTest::newRow("empty shows all")
        << QStringLiteral("  ") << QString()
        << QStringList{"Ann Lee", "Bob Stone", "JOANNE Smith", "Leeann Ko", "Dr. Ray", "Drx Ray"};
}

void TestCaseGalleryProxyModel::nameFilter()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QStringList, shown);

    Gallery gallery(people);
    CaseGalleryProxyModel proxy(&gallery.model);
    // Starts from a filter that none of the data rows ends with, so each row makes one real change
    // and one signal, including the row that clears the filter.
    proxy.setNameFilter(QStringLiteral("bob"));
    const QSignalSpy changed(&proxy, &CaseGalleryProxyModel::nameFilterChanged);

    proxy.setNameFilter(typed);

    QCOMPARE(proxy.nameFilter(), stored);
    QCOMPARE(changed.count(), 1);
    QStringList names = fullNames(proxy);
    // Both lists are sorted because this test is about which names show, not their order.
    names.sort();
    shown.sort();
    QCOMPARE(names, shown);
}

void TestCaseGalleryProxyModel::sorting_data()
{
    QTest::addColumn<QList<Case>>("cases");
    QTest::addColumn<CaseGalleryProxyModel::GallerySorting>("sorting");
    QTest::addColumn<QStringList>("order");

    QTest::newRow("last opened, newest first, never opened last")
        << people << CaseGalleryProxyModel::GallerySortingLastOpened
        << QStringList{"JOANNE Smith", "Drx Ray", "Ann Lee", "Dr. Ray", "Leeann Ko", "Bob Stone"};

    const QList<Case> names{
        {QStringLiteral("amy"), QStringLiteral("bell"), 0},
        {QStringLiteral("Zed"), QString(), 0},
        {QStringLiteral("Bob"), QStringLiteral("Bell"), 0},
        {QString(), QString(), 0},
        {QStringLiteral("Al"), QStringLiteral("Adams"), 0},
        {QString(), QStringLiteral("Ames"), 0},
    };
    // No last name first, and of those no first name first; then code-unit order, so an
    // upper-case initial before a lower-case one.
    QTest::newRow("last name") << names << CaseGalleryProxyModel::GallerySortingName
                               << QStringList{"", "Zed", "Al Adams", "Ames", "Bob Bell", "amy bell"};
}

void TestCaseGalleryProxyModel::sorting()
{
    QFETCH(QList<Case>, cases);
    QFETCH(CaseGalleryProxyModel::GallerySorting, sorting);
    QFETCH(QStringList, order);

    Gallery gallery(cases);
    CaseGalleryProxyModel proxy(&gallery.model);
    // Switching away and back leaves nothing of the other order behind.
    proxy.setSorting(sorting == CaseGalleryProxyModel::GallerySortingName
                         ? CaseGalleryProxyModel::GallerySortingLastOpened
                         : CaseGalleryProxyModel::GallerySortingName);
    proxy.setSorting(sorting);

    QCOMPARE(fullNames(proxy), order);
}

void TestCaseGalleryProxyModel::sourceRowFollowsFilterAndSorting()
{
    Gallery gallery(people);
    CaseGalleryProxyModel proxy(&gallery.model);
    proxy.setSorting(CaseGalleryProxyModel::GallerySortingName);
    proxy.setNameFilter(QStringLiteral("e"));
    // The letter e is in Ann Lee, Bob Stone, JOANNE Smith and Leeann Ko, but in neither Ray.
    QCOMPARE(proxy.rowCount(), 4);

    for (int row = 0; row < proxy.rowCount(); ++row) {
        // Going back through sourceRow must reach the same case. Returning the proxy row unchanged
        // would fail, as sorting and filter both shift the rows.
        const QModelIndex source = gallery.model.index(proxy.sourceRow(row));
        QCOMPARE(source.data(CaseGalleryModel::FullNameRole),
                 proxy.index(row, 0).data(CaseGalleryModel::FullNameRole));
    }
    // Rows just outside the proxy, 4 and -1, map to -1.
    QCOMPARE(proxy.sourceRow(proxy.rowCount()), -1);
    QCOMPARE(proxy.sourceRow(-1), -1);
}

// Hanna contains ann and, at 9000, goes ahead of JOANNE at 5000. Carl is newer still at 9500 but
// does not match, so he must not show.
void TestCaseGalleryProxyModel::newRowsTakeTheirSortedPlace()
{
    Gallery gallery(people);
    CaseGalleryProxyModel proxy(&gallery.model);
    proxy.setSorting(CaseGalleryProxyModel::GallerySortingLastOpened);
    proxy.setNameFilter(QStringLiteral("ann"));

    gallery.add({QStringLiteral("Hanna"), QStringLiteral("Berg"), 9000});
    gallery.add({QStringLiteral("Carl"), QStringLiteral("Ode"), 9500});

    QCOMPARE(fullNames(proxy),
             (QStringList{"Hanna Berg", "JOANNE Smith", "Ann Lee", "Leeann Ko"}));
}

QTEST_GUILESS_MAIN(TestCaseGalleryProxyModel)
#include "tst_casegalleryproxymodel.moc"
