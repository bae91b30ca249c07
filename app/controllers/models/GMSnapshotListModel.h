#pragma once

#include <QAbstractListModel>
#include <QStringList>

#include <memory>

class GMCaseFile;

// The design variations of a case for the design and export pages, optionally behind an
// "Initial" row that stands for the case before any design. The names and ids are copied when
// the case is set and read again only by reset(); the model does not keep the case alive and has
// no rows once the case is gone.
class GMSnapshotListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int length READ rowCount NOTIFY lengthChanged)
    Q_PROPERTY(bool showInitialItem READ showInitialItem WRITE setShowInitialItem NOTIFY showInitialItemChanged)

public:
    enum Role {
        ToolTipRole = Qt::ToolTipRole,
        IdRole = Qt::UserRole + 1,
        NameRole,
        PathRole,
    };

    explicit GMSnapshotListModel(QObject *parent = nullptr);
    ~GMSnapshotListModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // An empty case clears the list.
    void setScenes(const std::shared_ptr<GMCaseFile> &caseFile);
    bool showInitialItem() const;

    // Read from the copied lists; the initial row has no scene id.
    QString sceneNameAtIndex(int index) const;
    QString sceneIdAtIndex(int index) const;
    // The row of the first variation of exactly this id; -1 when there is none.
    int findScene(const QString &sceneId) const;

public Q_SLOTS:
    // Copies the variations of the case held, or clears the list when it is gone.
    void reset();
    // Always resets the model and notifies, also when the value stays.
    void setShowInitialItem(bool show = true);

Q_SIGNALS:
    void lengthChanged();
    void showInitialItemChanged();

private:
    int initialRows() const { return m_showInitialItem ? 1 : 0; }
    // The variation of a row, or -1 for the initial row and rows outside the list.
    int variationOfRow(int row) const;
    bool isInitialRow(int row) const { return m_showInitialItem && row == 0; }

    std::weak_ptr<GMCaseFile> m_case;
    QStringList m_sceneNames;
    QStringList m_sceneIds;
    bool m_showInitialItem = false;
};
