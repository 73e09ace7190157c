// The platform layer's promises that hold alike on every system: processor
// and process facts, large-page mappings, and the counting rules of the
// shared wait objects.  (The tests of each backend's own ways are beside it.)
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/platform_helpers.h"

TEST(PlatformInterface, ProcessorAndProcessFacts) {
  EXPECT_GE(LogicalProcessorCount(), 1);
  EXPECT_TRUE(ProcessAlive(OwnProcessId()));
  EXPECT_FALSE(ProcessAlive(0));
  EXPECT_FALSE(ProcessAlive(DeadPid()));
}

// One object seen through two views, zeroed at first; a view longer than the
// object (which would fault on access) is refused.
TEST(PlatformInterface, SharedMappingThroughTwoViews) {
  const std::string name = Name("TEST", OwnProcessId(), "_views");
  const size_t size = 1 << 20;
  auto* a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[size - 1], 0);
  a[12345] = 77;
  auto* b = static_cast<unsigned char*>(OpenSharedMapping(name.c_str(), size));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[12345], 77);
  b[7] = 9;
  EXPECT_EQ(a[7], 9);
  EXPECT_EQ(OpenSharedMapping(name.c_str(), size + 1), nullptr);
  UnmapSharedMapping(b, size);
  UnmapSharedMapping(a, size);
  RemoveSharedMapping(name.c_str());
  EXPECT_FALSE(Exists(name));

  EXPECT_EQ(OpenSharedMapping(Name("TEST", DeadPid(), "_never_made").c_str(), 16), nullptr);
  EXPECT_EQ(CreateSharedMapping("", 16), nullptr);
}

// An engine mapping is found by kind and master alone: another process opens
// what the master created, and an open of one never made fails without
// ending the process when no purpose is given.
TEST(PlatformInterface, EngineMappingByKindAndMaster) {
  const int pid = OwnProcessId();
  char name[64];
  EngineObjectName(name, sizeof name, "TEST", pid);
  EXPECT_EQ(std::string(name), Name("TEST", pid));
  auto* a = static_cast<unsigned char*>(CreateOrOpenMapping("TEST", pid, 4096, true, "test"));
  ASSERT_NE(a, nullptr);
  a[100] = 3;
  auto* b = static_cast<unsigned char*>(CreateOrOpenMapping("TEST", pid, 4096, false, "test"));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[100], 3);
  EXPECT_EQ(CreateOrOpenMapping("TEST", DeadPid(), 4096, false, nullptr), nullptr);
  UnmapSharedMapping(b, 4096);
  UnmapSharedMapping(a, 4096);
  RemoveSharedMapping(name);
  EXPECT_FALSE(Exists(name));
}

// Large pages need a privilege that ordinary accounts lack: either way the
// mapping works and is seen by another view.
TEST(PlatformInterface, LargePageMappingOrOrdinaryPages) {
  const std::string name = Name("TEST", OwnProcessId(), "_large");
  bool large = true;
  const size_t size = 3 << 20;
  auto* a = static_cast<unsigned char*>(CreateSharedMapping(name.c_str(), size, true, &large));
  ASSERT_NE(a, nullptr);
  a[size - 1] = 5;
  auto* b = static_cast<unsigned char*>(OpenSharedMapping(name.c_str(), size));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b[size - 1], 5);
  UnmapSharedMapping(b, size);
  UnmapSharedMapping(a, size);
  RemoveSharedMapping(name.c_str());
  EXPECT_FALSE(Exists(name));
}

// The wait object in a word: the count never goes above one, a timed wait
// gives up, and a reset drops a pending release.
TEST(PlatformInterface, SharedSemaphoreCounts) {
  uint32_t word = 0;
  void* ping = SharedSemaphoreCreate(Name("OPTEX", OwnProcessId(), "_0_5").c_str(), &word);
  ASSERT_NE(ping, nullptr);
  EXPECT_FALSE(SharedSemaphoreWaitFor(ping, 5));
  SharedSemaphoreRelease(ping);
  SharedSemaphoreRelease(ping);
  EXPECT_TRUE(SharedSemaphoreWaitFor(ping, 5));
  EXPECT_FALSE(SharedSemaphoreWaitFor(ping, 5));
  SharedSemaphoreRelease(ping);
  SharedSemaphoreReset(ping);
  EXPECT_FALSE(SharedSemaphoreWaitFor(ping, 5));
#ifdef _WIN32
  // Where the object is a named one, a master that is gone left none to open.
  EXPECT_EQ(SharedSemaphoreOpen(Name("OPTEX", DeadPid(), "_0_0").c_str(), nullptr), nullptr);
#endif
}
