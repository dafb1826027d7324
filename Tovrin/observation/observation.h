#pragma once
// Observation: properties that follow one setter rule and announce changes
// by id, a binder that refreshes each view once per event-loop turn, work
// keyed to a view's appearance, and item models diffed by identity.

#include "Tovrin/observation/binder.h"
#include "Tovrin/observation/keyed_item_model.h"
#include "Tovrin/observation/keyed_task.h"
#include "Tovrin/observation/observable.h"
#include "Tovrin/observation/property.h"
