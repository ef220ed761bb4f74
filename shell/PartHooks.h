#pragma once
// PartHooks: every narrow interface through which a part of the shell asks
// its plug-in for something (the product's hooks, the VST calls, the life
// cycle's gate), gathered as the one base the Synth answers them through.
// Each interface lives in the header of the part that asks and names only
// what that part needs; the Synth implements them with its members of the
// same names, so a product's override is what runs.

#include "shell/AudioPorts.h"
#include "shell/BlockRunner.h"
#include "shell/ControllerRouting.h"
#include "shell/ControllerTableOwner.h"
#include "shell/IdleDispatch.h"
#include "shell/InstrumentLink.h"
#include "shell/ModuleSide.h"
#include "shell/ParameterReadouts.h"
#include "shell/ParameterValueCore.h"
#include "shell/ProgramHooks.h"
#include "shell/ProgramPluginHooks.h"
#include "shell/ShellSideEffects.h"

class PartHooks : public BlockRunnerHooks_i,
                  public ModuleSideHooks_i,
                  public ControllerTableHooks_i,
                  public ProgramHooks_i,
                  public InstrumentLinkHooks_i,
                  public SideEffectsHooks_i,
                  public ParameterReadoutsHooks_i,
                  public AudioPortHooks_i,
                  public IdleDispatchHooks_i,
                  public ParameterValueHooks_i,
                  public ControllerRoutingHooks_i,
                  public ProgramSideHooks_i,
                  public PresetFileHooks_i {
 protected:
  ~PartHooks() = default;
};
