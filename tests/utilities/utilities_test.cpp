#include "plugin_fixture.h"
TEST(Utilities, Loads) {
    auto p = testing_support::loadPlugin("Trevalle");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->numParams(), 7);
}
