#pragma once
// The 837 writer's segment unit: the low layer, the envelope and the
// catalogue of body segments.
#include "ClaimFile.h"
#include "Envelope.h"
#include "SegmentWriters.h"
#include "X12Output.h"
