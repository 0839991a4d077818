#pragma once
// The process-wide objects of a test program, held by its main (tests/support/TestMain.cpp).

#include "table/Services.h"

class ProcessObjects;

Services& testServices();
ProcessObjects& testProcessObjects();
