#pragma once

#include "tools/UndoCommand.h"

#include <QStringList>

#include <memory>

// A command that writes what happens to it into a log shared with the test: "redo A",
// "undo A", "offer B to A" when B is offered for merging, "release A" when it is destroyed.
// It absorbs every offered command once told to merge.
class RecordingCommand : public LibVellum::UndoCommand
{
public:
    RecordingCommand(QStringList *log, const QString &label)
        : UndoCommand(label)
        , m_log(log)
    {
    }
    ~RecordingCommand() override { m_log->append(QStringLiteral("release ") + name()); }

    static std::shared_ptr<RecordingCommand> create(QStringList *log, const QString &label,
                                                    bool merging = false)
    {
        auto command = std::make_shared<RecordingCommand>(log, label);
        command->setMerging(merging);
        return command;
    }

    void setMerging(bool merging) { m_merging = merging; }

    bool mergeWith(const Pointer &other) override
    {
        m_log->append(QStringLiteral("offer %1 to %2").arg(other->name(), name()));
        return m_merging;
    }
    void redo() override { m_log->append(QStringLiteral("redo ") + name()); }
    void undo() override { m_log->append(QStringLiteral("undo ") + name()); }

private:
    QStringList *m_log;
    bool m_merging = false;
};
