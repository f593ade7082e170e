/*
 * Paints one fixed Markdown text on a canvas: the ground is filled first, because the blocks are
 * drawn over it, then the text is laid out and painted block by block downwards. The layout is
 * made again on every call, and a block below the given height is still painted.
 */
#include "md/markdown_sample.h"

#include "md/markdown_layout.h"
#include "md/markdown_paint.h"

namespace velka {
namespace {

// A raw literal, so TeX backslashes and line breaks reach the parser as written.
constexpr std::string_view kSample = R"(## Solving a quadratic

The roots of $ax^2 + bx + c = 0$ come from the **discriminant** $\Delta = b^2 - 4ac$, and *only* real
roots exist when \(\Delta \geq 0\). See [the derivation](https://example.org/quadratic) for details.

$$x = \frac{-b \pm \sqrt{b^2 - 4ac}}{2a}$$

- when $\Delta > 0$: two roots
- when $\Delta = 0$: one double root
  - nested: the vertex touches the axis
1. compute `disc = b*b - 4*a*c`
2. take ~~the cube~~ the square root

> Numerically, prefer the form that avoids cancellation.

```python
def roots(a, b, c):
    d = (b * b - 4 * a * c) ** 0.5
    return (-b + d) / (2 * a), (-b - d) / (2 * a)
```

| Case | Roots | Sum |
|---|---|---|
| $\Delta > 0$ | two real | $-b/a$ |
| $\Delta < 0$ | complex pair | $-b/a$ |

---

$$\sum_{k=1}^{n} k^2 = \frac{n(n+1)(2n+1)}{6}, \quad \begin{pmatrix} a & b \\ c & d \end{pmatrix}, \quad \lim_{x \to 0} \frac{\sin x}{x} = 1$$
)";

}  // namespace

void paint_markdown_sample(Canvas& canvas, float width, float height, std::string_view) {
  canvas.fill_rect({0, 0, width, height}, Brush(Rgba{0.071f, 0.071f, 0.078f, 1}));
  const Rgba text{0.871f, 0.871f, 0.89f, 1};
  float y = 18;
  for (const LaidOutBlock& block : layout_markdown(canvas, kSample)) {
    paint_markdown_block(canvas, block, y, text);
    // With a height of 20 and a gap of 8, the block after the one at 18 starts at 46.
    y += block.height + block.gap;
  }
}

}  // namespace velka
