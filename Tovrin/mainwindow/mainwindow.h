#pragma once
// The main window's engine side (no widgets). For now: the cloud placeholder
// test that readers and writers of files ask before touching content.

#include "Tovrin/mainwindow/cloud_placeholder.h"
