--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Says hello once the game runs.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    log.message ( "Demo: hello from the demo game, quitting after ", this.nQuitAfter ( ), " frames" )
end
