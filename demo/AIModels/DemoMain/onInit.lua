--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Says hello, enters the demo's scene and asks to be
--                      told when the ball has had time to fall.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    log.message ( "Demo: hello from the demo game, quitting ", this.nSettleTime ( ), " seconds into the scene" )
    if ( application.setCurrentUserScene ( "DemoScene" ) )
    then
        log.message ( "Demo: entered the scene DemoScene" )
        this.postEvent ( this.nSettleTime ( ), "onSettled" )
    else
        log.warning ( "Demo: could not enter the scene DemoScene" )
        application.quit ( )
    end
end
