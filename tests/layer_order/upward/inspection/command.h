#pragma once
// Fixture of the layer-order check: the second include points up the order.
#include "platform/spawn.h"
#include "readclient/read_inventory.h"
