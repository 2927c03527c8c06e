#include "fbb/FbbMailbox.h"

#include <gtest/gtest.h>

// The mailbox tests run in a network and mounts of their own, made before anything else, so
// that the mailbox and every program a test starts see loopback alone. A test that cannot
// have them fails and says why (FbbMailbox refuses to start).
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    kwikup::mailbox::enterPrivateNamespaces();
    return RUN_ALL_TESTS();
}
