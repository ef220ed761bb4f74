// Definition of the instrument-global parameter set from its table.
#include "product/DravoGlo.h"

#include "product/DravoGloTable.h"

int32_t DravoGlo_c::GetTypeId() {
  return ParaSet_c::MakeTypeId("SYG2");
}

void DravoGlo_c::SetupParameters(ParaSet_c** shared, int32_t sets) {
  using namespace dravo_glo;
  if (!AdoptParameterSet(shared, sets < 1 ? 1 : sets, kParameterCount)) return;
  if (paraSet_->GetSet(0) == nullptr) return;
  for (int32_t i = kProgramName; i < kModSource; ++i) Define(i);
  // The destination lists take their texts from the table, so it is built
  // before the first of them is defined.
  modDestinations_.Build(kDestinationTable);
  // Route by route, as the matrix was laid out: source, destination, amount.
  for (int32_t r = 0; r < kRoutes; ++r) {
    Define(kModSource + r);
    Define(kModDestination + r);
    Define(kModAmount + r);
  }
  for (int32_t i = kOldVolumeSwitch; i < kParameterCount; ++i) Define(i);
  paraSet_->CopyFirstSetToAll();
}

void DravoGlo_c::Define(int32_t index) {
  using dravo_glo::RowKind;
  const dravo_glo::Row& row = dravo_glo::kRows[index];
  Parameter_c& p = *paraSet_->GetParameter(0, index);
  switch (row.kind) {
    case RowKind::Undefined:
      break;
    case RowKind::Text:
    case RowKind::FileNameText:
      p.DefineText(row.name, row.kind == RowKind::FileNameText, false, nullptr);
      break;
    case RowKind::Decibel:
      p.DefineDecibel(row.name, row.min, row.max, row.defaultValue, true);
      break;
    case RowKind::Note:
      p.DefineNote(row.name, row.min, row.max, row.decimals, row.defaultValue);
      break;
    case RowKind::Numeric:
      p.DefineNumeric(row.name, row.unit, row.curve, row.min, row.max, row.decimals, row.defaultValue, row.displayCut);
      break;
    case RowKind::OffOn:
      p.DefineOffOn(row.name, row.defaultValue);
      break;
    case RowKind::List:
      p.DefineList(row.name, row.unit, row.min, row.max, row.decimals, row.defaultValue, row.entries, row.aliases);
      break;
    case RowKind::ModDestination:
      // Without destination rows there is no entry text, and the list stays undefined.
      p.DefineList(row.name, row.unit, row.min, row.max, row.decimals, row.defaultValue, modDestinations_.GetCodes(),
                   modDestinations_.GetColumns());
      break;
  }
  if (row.infiniteMax) p.SetInfiniteMax(true);
}
