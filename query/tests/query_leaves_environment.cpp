// Sessions in these tests start as the program's do: with the leaf queries and their functions installed.
#include <gtest/gtest.h>

#include "query/leaves/leaf_queries.h"

namespace {

class QueryLeavesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { RegisterQueryType(); }
};

const auto* const installed = ::testing::AddGlobalTestEnvironment(new QueryLeavesEnvironment);

} // namespace
