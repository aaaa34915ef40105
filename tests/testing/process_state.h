#pragma once
// Keeps the tests of one program from seeing each other's changes to the process (see
// process_state.cpp for what is put back after every test).

namespace testing_support {

// Installs the keeper; test_main.cpp calls it once, before the tests run.
void KeepProcessStateBetweenTests();

}  // namespace testing_support
