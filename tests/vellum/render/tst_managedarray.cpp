/*
 * Checks how a fixed table of live instances hands out, refuses and reuses its slots. Constructing
 * a Probe enters it in the table its family shares and destroying it takes it out, so the tests
 * steer the table through object lifetimes alone. Since the table outlives a test, init() insists
 * that it is empty before the next one starts.
 */
#include "render/ManagedArray.h"

#include <QTest>

#include <memory>
#include <vector>

using LibVellum::ManagedArray;

namespace {

// A family of its own with a table of three, so that a test can fill it.
class Probe : public ManagedArray<Probe, 3>
{
};

using ProbeTable = ManagedArray<Probe, 3>;

// Lists the occupied slots in order, so two moments can be compared entry by entry and not just by
// count.
std::vector<const ProbeTable *> tableEntries()
{
    std::vector<const ProbeTable *> entries;
    for (quint32 slot = 0; slot < ProbeTable::registeredCount(); ++slot)
        entries.push_back(ProbeTable::registeredAt(slot));
    return entries;
}

} // namespace

class TestManagedArray : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void instancesFillSlotsInOrder();
    void overflowGetsNoSlotAndLeavesTable();
    void destroyingMiddleMovesLastIntoItsSlot();
    void destroyingLastEmptiesTable();
};

void TestManagedArray::init()
{
    QCOMPARE(ProbeTable::registeredCount(), 0u);
}

void TestManagedArray::instancesFillSlotsInOrder()
{
    Probe first;
    Probe second;
    QCOMPARE(first.registrySlot(), 0u);
    QCOMPARE(second.registrySlot(), 1u);
    QCOMPARE(ProbeTable::registeredCount(), 2u);
    QCOMPARE(ProbeTable::registeredAt(0), &first);
    QCOMPARE(ProbeTable::registeredAt(1), &second);
    // A slot within the capacity that nobody holds reads as null.
    QCOMPARE(ProbeTable::registeredAt(2), nullptr);
}

void TestManagedArray::overflowGetsNoSlotAndLeavesTable()
{
    Probe a, b;
    auto c = std::make_unique<Probe>();
    const std::vector<const ProbeTable *> full = tableEntries();
    {
        Probe extra;
        QCOMPARE(extra.registrySlot(), ProbeTable::NoSlot);
        QCOMPARE(ProbeTable::registeredCount(), 3u);
        QVERIFY(tableEntries() == full);
    }
    QVERIFY(tableEntries() == full);

    // An instance without a slot stays without one when a slot frees; the next new one gets it.
    Probe late;
    // c holds slot 2, the last one, so its removal moves no other instance.
    c.reset();
    QCOMPARE(late.registrySlot(), ProbeTable::NoSlot);
    QCOMPARE(ProbeTable::registeredCount(), 2u);
    Probe next;
    QCOMPARE(next.registrySlot(), 2u);
    QCOMPARE(ProbeTable::registeredAt(2), &next);
}

void TestManagedArray::destroyingMiddleMovesLastIntoItsSlot()
{
    Probe first;
    auto middle = std::make_unique<Probe>();
    Probe last;
    // Frees slot 1 while slot 2 is taken. The last instance must move down, so that the occupied
    // slots stay 0 to count - 1 without a hole.
    middle.reset();

    QCOMPARE(ProbeTable::registeredCount(), 2u);
    QCOMPARE(last.registrySlot(), 1u);
    QCOMPARE(ProbeTable::registeredAt(1), &last);
    QCOMPARE(first.registrySlot(), 0u);

    // The moved instance leaves from its new slot.
    Probe next;
    QCOMPARE(next.registrySlot(), 2u);
}

void TestManagedArray::destroyingLastEmptiesTable()
{
    {
        Probe only;
        QCOMPARE(ProbeTable::registeredCount(), 1u);
    }
    QCOMPARE(ProbeTable::registeredCount(), 0u);
    QCOMPARE(ProbeTable::registeredAt(0), nullptr);
}

// The table needs no window system, so a test without a GUI application is enough.
QTEST_GUILESS_MAIN(TestManagedArray)
#include "tst_managedarray.moc"
