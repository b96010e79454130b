--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Author........... : Vantile demo
--  Description...... : Says hello, puts a frame counter on the HUD, enters
--                      the demo's scene and asks to be told when the ball
--                      has had time to fall.
--------------------------------------------------------------------------------

function DemoMain.onInit ( )
    -- A label across the top of the screen, white on translucent black,
    -- in the game's font; onEnterFrame writes the frame count into it.
    hud.setDefaultFont ( nil, "DemoFont" )
    local hLabel = hud.newComponent ( nil, hud.kComponentTypeLabel, "FrameCounter" )
    if ( hLabel )
    then
        hud.setComponentPosition ( hLabel, 50, 93 )
        hud.setComponentSize ( hLabel, 60, 10 )
        hud.setComponentBackgroundColor ( hLabel, 0, 0, 0, 160 )
        hud.setComponentForegroundColor ( hLabel, 255, 255, 255, 255 )
        hud.setComponentBorderColor ( hLabel, 0, 0, 0, 0 )
        hud.setLabelText ( hLabel, "Frame 0" )
    end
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
