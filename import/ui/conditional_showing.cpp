// The runner of the import's dialog sequences.
#include "import/ui/conditional_showing.h"

// Runs one dialog at a time and moves an index by its result. The first dialog is shown without
// asking IsApplicable(); later moves ask it afresh, so the answer can follow what earlier dialogs
// stored. An empty sequence counts as finished.
int RunDialogSequence(const std::vector<CondiontalShowing*>& dialogs) {
    if (dialogs.empty()) return CondiontalShowing::kNext;
    long at = 0;
    for (;;) {
        const int result = dialogs[static_cast<std::size_t>(at)]->exec();
        if (result == CondiontalShowing::kNext) {
            long next = at + 1;
            while (next < static_cast<long>(dialogs.size()) && !dialogs[static_cast<std::size_t>(next)]->IsApplicable())
                ++next;
            if (next >= static_cast<long>(dialogs.size())) return CondiontalShowing::kNext;
            at = next;
        } else if (result == CondiontalShowing::kBack) {
            long previous = at - 1;
            while (previous >= 0 && !dialogs[static_cast<std::size_t>(previous)]->IsApplicable())
                --previous;
            if (previous < 0) return CondiontalShowing::kCancel;
            at = previous;
        } else {
            // QDialog's own reject(), as on Escape, yields 0 and so ends here together with
            // kCancel.
            return CondiontalShowing::kCancel;
        }
    }
}
