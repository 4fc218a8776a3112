#pragma once
// Helpers shared by the tests.
#include "tests/support/picture_files.h"
