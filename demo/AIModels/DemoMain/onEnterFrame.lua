--------------------------------------------------------------------------------
--  Handler.......... : onEnterFrame
--  Author........... : Vantile demo
--  Description...... : Counts frames.
--------------------------------------------------------------------------------

function DemoMain.onEnterFrame ( )
    this.nFrames ( this.nFrames ( ) + 1 )
end
