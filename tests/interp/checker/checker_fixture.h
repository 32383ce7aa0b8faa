// The line checker's test harness, kept at its old place for the folders that
// still include it from here; it lives in tests/interp/support/.
#pragma once

#include "tests/interp/support/checker_fixture.h"
