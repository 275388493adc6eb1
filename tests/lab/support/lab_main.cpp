// The main of every lab binary: it runs only inside the lab's PC namespace,
// never where its traffic could reach a real network.
#include <gtest/gtest.h>

#include <cstdio>

#include "lab/support/lab_support.h"

int main(int argc, char** argv) {
  if (!quorix::lab::InLabPc()) {
    std::fprintf(stderr,
                 "LAB TEST NOT RUN: not inside a lab PC namespace. Run it with\n"
                 "  scripts/lab run <topology> -- %s\n",
                 argv[0]);
    return 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
