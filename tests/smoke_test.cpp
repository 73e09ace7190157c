/*
 * Pins PlyState at 1600 bytes, so a changed size fails here.
 */
#include <gtest/gtest.h>

#include "core/board.h"

TEST(Board, RecordLayout) { EXPECT_EQ(sizeof(PlyState), 1600u); }
