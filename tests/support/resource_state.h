#pragma once

#include "model/development_resource.h"

namespace tidvane::test {

// The verdict on a development resource, short enough for the rows of a case table.
using ResourceState = DevelopmentResource::State;

}  // namespace tidvane::test
