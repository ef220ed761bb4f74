/*
 * Writes the table's entries into the shell's parameter map by index, turning each symbolic owner
 * into a module through the given resolver. It then adds the links, mirror pairs, group selectors
 * and special indices.
 */
#include "product/DravoMapFill.h"

#include "shell/ParameterMap.h"

namespace dravo_map {

bool FillParameterMap(ParameterMap& map, OwnerResolver_i& owners) {
  // A map with fewer than kEntries slots is refused before any write, so a fill is never left half
  // done.
  if (!map.IsAllocated() || map.GetTotal() < kEntries) return false;
  const auto entries = Entries();
  for (int32_t m = 0; m < kEntries; ++m) {
    const Entry& e = entries[m];
    Part_c* owner = e.owner == Owner::kNone ? nullptr : owners.Resolve(e.owner, e.instance);
    // An entry whose module this object lacks addresses nothing, as one without owner.
    map.Set(m, e.name, e.readout != 0, e.instrument, e.group, owner, owner != nullptr ? e.number : -1, e.readOnly != 0);
  }
  for (const Link& link : Links()) map.LinkParameter(link.from, link.to);
  for (const MirrorPair& pair : Mirrors()) map.AddParameterMirror(pair.first, pair.second, true);
  for (const GroupSelector& g : GroupSelectors()) map.SetGroupSelector(g.group, g.selector, g.stride);
  map.SetMarkerIndex(kNoticeIndex);
  map.SetStepDisplayIndex(kStepDisplayIndex);
  map.SetLearnExcluded(kLearnExcluded[0], kLearnExcluded[1]);
  return true;
}

}  // namespace dravo_map
