#pragma once
// Fixture of the layer-order check: this folder is in no place of the order.
#include "platform/paths.h"
