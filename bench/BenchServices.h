#pragma once
// The process-wide objects of a benchmark program, held by its main (bench/BenchMain.cpp).

#include "table/Services.h"

Services& benchServices();
