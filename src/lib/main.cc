// The launcher's entry point.
#include "lib/startup.h"

int main() { return tolm::lib::run(tolm::lib::RunOptions{.setup = tolm::lib::interim_setup}); }
