--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Says hello, then enters the demo's scene.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    log.message ( "Demo: hello from the demo game, quitting after ", this.nQuitAfter ( ), " frames" )
    if ( application.setCurrentUserScene ( "DemoScene" ) )
    then
        log.message ( "Demo: entered the scene DemoScene" )
    else
        log.warning ( "Demo: could not enter the scene DemoScene" )
    end
end
