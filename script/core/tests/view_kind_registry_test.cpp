// Tests of the view-kind registry: first registration wins, the count covers the highest id.
#include <gtest/gtest.h>

#include <sstream>

#include "script/core/view_kind_registry.h"

// The session's result parts, as far as this test needs them.
namespace session {
// The class may be empty but has to be complete, since destroying a std::unique_ptr to it needs
// the full type.
class KResultPart {};
} // namespace session

using session::KResultPart;

namespace {

TEST(ViewKindRegistryTest, RegistrationCountAndLookups) {
    ViewKindRegistry& registry = ViewKindRegistry::Instance();
    // The registry is one shared instance, so it is emptied here and again at the end to keep
    // entries from leaking between tests.
    registry.Clear();
    EXPECT_EQ(registry.Count(), 0);
    int made = 0;
    ViewKindId mainKind;
    mainKind.Register(
        0, nullptr,
        [&] {
            ++made;
            return std::unique_ptr<KResultPart>();
        },
        "Main", false, true);
    ViewKindId time;
    time.Register(4, nullptr, nullptr, "Time Analysis", true, true);
    EXPECT_EQ(mainKind.Id(), 0);
    std::ostringstream printed;
    printed << time;
    EXPECT_EQ(printed.str(), "4");
    // The count is the highest id plus one, gaps included: the ids 0 and 4 give 5.
    EXPECT_EQ(registry.Count(), 5);
    // Covers the gaps, the first id past the end and a negative id.
    for (int id : {1, 2, 3, 5, -1})
        EXPECT_FALSE(registry.Find(id).has_value()) << id;
    const auto found = registry.Find(4);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->name, "Time Analysis");
    EXPECT_TRUE(found->transposed);

    ViewKindId again;
    // A second registration of id 0 still receives the id but leaves the first entry as it is.
    again.Register(0, nullptr, nullptr, "Other", true, false);
    EXPECT_EQ(again.Id(), 0);
    EXPECT_EQ(registry.Count(), 5);
    const auto first = registry.Find(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->name, "Main");
    EXPECT_FALSE(first->transposed);
    ASSERT_TRUE(first->resultPartFactory);
    // The factory runs when it is called and not at registration, so the counter is 1 after this
    // call.
    first->resultPartFactory();
    EXPECT_EQ(made, 1);
    registry.Clear();
}

} // namespace
