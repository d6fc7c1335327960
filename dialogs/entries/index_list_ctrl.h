// A list of entries of one information table, one column per information field with the key field first;
// a virtual list over the table, so that tens of thousands of entries open at once.
#pragma once

#include <cstdint>
#include <vector>

#include <QTableView>

namespace session {
class KTableInfo;
} // namespace session

class IndexListCtrl : public QTableView {
    Q_OBJECT
public:
    explicit IndexListCtrl(QWidget* parent = nullptr);
    ~IndexListCtrl() override;

    // Lists `entries` (indices into the table) with the preselected ones selected; the first of them is
    // scrolled into view.
    void SetEntries(const session::KTableInfo& table, std::vector<std::uint32_t> entries,
                    const std::vector<std::uint32_t>& preselected);
    // The selected entries in list order.
    std::vector<std::uint32_t> GetSelectedEntries() const;
    // Selects the entries at these list rows (tests and keyboard helpers).
    void SelectRows(const std::vector<int>& rows);
    const std::vector<std::uint32_t>& Entries() const;

private:
    class Model;
    Model* model_;
};
