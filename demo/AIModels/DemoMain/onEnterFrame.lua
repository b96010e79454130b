--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Author........... : Vantile demo
--  Description...... : Counts frames and shows the count on the HUD.
--------------------------------------------------------------------------------

function DemoMain.onEnterFrame ( )
    this.nFrames ( this.nFrames ( ) + 1 )
    local hLabel = hud.getComponent ( nil, "FrameCounter" )
    if ( hLabel )
    then
        hud.setLabelText ( hLabel, "Frame " .. this.nFrames ( ) )
    end
end
