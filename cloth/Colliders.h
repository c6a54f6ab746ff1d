#pragma once
// Meshes the cloth collides with (the "VelmoraOptions" colliders) and the collision stage's memory
// of each cloth vertex. The brush fills the node list and the settings; the solver builds the query
// structure from the nodes' meshes (solver/Collision.h) and is the only one to read it.
#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/HostTypes.h"
#include "sdk/Point3.h"

// The solver's acceleration structure over the colliders' triangles (solver/colliders.cpp).
struct ColliderQueries;

struct ClothColliders {
    // Handles of the collider nodes, in the order they were added (handles are never reused).
    std::vector<ULONG> nodes;
    // Built from the nodes' meshes when a collider is added and at every build of the cloth; null
    // when there is nothing to collide with. Never rebuilt during a drag event.
    std::shared_ptr<const ColliderQueries> queries;
    // As set by SetCollision; a thickness of 0 means "automatic": kAutoThicknessFraction of the
    // diagonal of the cloth's bounding box at the build.
    float thicknessSetting = 0.0f;
    float friction = 0.0f;
    // The thickness the stage runs with (from thicknessSetting and the cloth at the last build).
    float thickness = 0.0f;

    // Per cloth vertex, sized at the build (empty when there are no colliders):
    // the position at the start of the current iteration (the segment each vertex moves along);
    std::vector<Point3> previous;
    // where the vertex last asked the colliders, and how far it may move from there before it must
    // ask again (negative: never asked);
    std::vector<Point3> anchor;
    std::vector<float> reach;
    // the contact plane found there: closest point and unit normal pointing to the side the vertex
    // must stay on (a zero normal: no surface near).
    std::vector<Point3> contactPoint;
    std::vector<Point3> contactNormal;
};

inline constexpr float kAutoThicknessFraction = 0.005f;
