#pragma once
// Fixture of the layer-order check: a file in a folder of a layer is held to
// that layer's place, so the Linux desktop's room may not reach up either.
#include "platform/paths.h"
#include "model/storage_finding.h"
