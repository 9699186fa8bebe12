#pragma once
// Fixture of the layer-order check: including an earlier layer is fine.
#include "inspection/command.h"
