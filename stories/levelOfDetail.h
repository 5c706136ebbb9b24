#pragma once
// How much of its story a tile draws: nothing yet, then a small, medium or large drawing.
namespace levelOfDetail {

enum class Lod { None, Small, Medium, Large };

// "none", "small", "medium", "large": the names the dump shows.
inline const char* name(Lod l) {
  switch (l) {
    case Lod::None: return "none";
    case Lod::Small: return "small";
    case Lod::Medium: return "medium";
    case Lod::Large: return "large";
  }
  return "none";
}

}  // namespace levelOfDetail
