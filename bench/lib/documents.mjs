// The documents the benchmarks open: a mixed document of any size with the
// things real notes hold (prose, lists, tables, code, math, notes, pictures).
export function mixedDocument(size) {
  const parts = [];
  let length = 0;
  for (let i = 0; length < size; i += 1) {
    const section = `## Section ${i}: notes & results

A paragraph with *emphasis*, **strong text**, \`inline code\`, a [link](other-${i}.md#part)
and https://example.com/page/${i}, plus inline math $a_${i} = \\frac{x^2}{${i + 1}}$ and a
footnote reference.[^n${i}] Prices like $5 and $6 stay text; a soft
line break follows here.

- [x] finished item ${i}
- [ ] open item with ~~struck~~ text
  1. nested ordered
  2. list

| Name | Count | Share |
|:-----|------:|:-----:|
| alpha | ${i} | 0.${i % 10} |
| beta | ${i * 2} | 0.${(i * 7) % 10} |

\`\`\`javascript
function step${i}(value) {
  // Keeps the running total.
  return value.map((x) => x * ${i} + 1).filter(Boolean);
}
\`\`\`

\`\`\`python
def step_${i}(values):
    return [v * ${i} for v in values if v]
\`\`\`

> A quote with ${i % 20 === 0 ? `a picture ![figure ${i}](img/figure-${i}.png)` : 'no picture'} inside.

${i % 4 === 0 ? `$$
\\sum_{k=1}^{${i + 2}} k^2 = \\frac{n(n+1)(2n+1)}{6}
$$
` : ''}
[^n${i}]: The note for section ${i}.

`;
    parts.push(section);
    length += section.length;
  }
  return parts.join('');
}
