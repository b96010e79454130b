#pragma once

// The kit keeps floats; ODE here is built in double precision.

#include "platform/physkit/PKMath.h"

#include <ode/ode.h>

namespace PK {

inline Vector3 FromODE(dReal const *v) { return {float(v[0]), float(v[1]), float(v[2])}; }

} // namespace PK
