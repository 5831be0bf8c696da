// Contact between two boxes on the stage.
#pragma once

// Boxes given by their top-left corner and size touch when they overlap or
// only meet along an edge or at a corner: every comparison includes equality.
inline bool boxesTouch(int ax, int ay, int aWidth, int aHeight,
                       int bx, int by, int bWidth, int bHeight) {
  return ax <= bx + bWidth && bx <= ax + aWidth && ay <= by + bHeight && by <= ay + aHeight;
}

// The same for two things with x, y, width and height.
template <class A, class B>
bool boxesTouch(const A& a, const B& b) {
  return boxesTouch(a.x, a.y, a.width, a.height, b.x, b.y, b.width, b.height);
}
