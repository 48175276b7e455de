// All layer records.
#pragma once

#include "core/network/DetectionLayers.h"
#include "core/network/ElementwiseLayers.h"
#include "core/network/RecurrentLayers.h"
#include "core/network/ReductionLayers.h"
#include "core/network/ShapeLayers.h"
#include "core/network/WeightLayers.h"
