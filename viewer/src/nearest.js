// Nearest first, for as many as are wanted: the meshes of a crowd want the
// nearest few thousand of a million debris at every frame, which a whole
// sort would cost the frame.

// Puts, of the indexes in order[from, length), those of the `wanted`
// smallest keys first, sorted by key; those after them are each no smaller
// than any before, in no order. A quickselect that stops at the wanted
// boundary, then a sort of what is wanted.
export function orderNearest(order, from, length, keys, wanted) {
  const end = Math.min(from + wanted, length);
  let low = from, high = length - 1;
  // Until the element at end - 1 is in place: everything in [from, low)
  // is no greater than anything in [low, high], nor that than (high, length).
  while (end < length && low < high) {
    const pivot = keys[order[(low + high) >>> 1]];
    let i = low, j = high;
    while (i <= j) {
      while (keys[order[i]] < pivot) i++;
      while (keys[order[j]] > pivot) j--;
      if (i <= j) {
        const swapped = order[i];
        order[i++] = order[j];
        order[j--] = swapped;
      }
    }
    if (end - 1 <= j) high = j;
    else if (end - 1 >= i) low = i;
    else break;  // between j and i: all equal to the pivot, in place
  }
  order.subarray(from, end).sort((a, b) => keys[a] - keys[b]);
  return end;
}

// Of the first `length` indexes in order, those whose meshes may show,
// `budget` at most, nearest first, into the start of `kept`; returns how
// many. Those that may show are no farther than farthest(i) (squared, as
// the keys are) and, centred on a cell (cellOf[i], or -1 for none), among
// the `layers` nearest such of their cell. The same as going through all of
// them nearest first and keeping each that passes, without a sort of all:
// `slots` (layers for each cell) keep each cell's nearest as they come.
export function nearestPerCell({ order, length, keys, cellOf, farthest, layers, budget, slots, kept }) {
  slots.fill(-1);
  let n = 0;
  for (let k = 0; k < length; k++) {
    const i = order[k];
    if (keys[i] > farthest(i)) continue;
    const cell = cellOf[i];
    if (cell < 0) {
      kept[n++] = i;
      continue;
    }
    // The cell's slots hold its nearest so far, nearest first.
    let carried = i;
    for (let s = cell * layers; s < (cell + 1) * layers && carried >= 0; s++) {
      if (slots[s] >= 0 && keys[slots[s]] <= keys[carried]) continue;
      const held = slots[s];
      slots[s] = carried;
      carried = held;
    }
  }
  for (const i of slots) if (i >= 0) kept[n++] = i;
  return orderNearest(kept, 0, n, keys, budget);
}
